/* The usual layout: .bss right behind .data in RAM, in .data's segment
 * (gaps of alignment between sections, which ld counts as used). */
ENTRY(Reset_Handler)
SECTIONS
{
    .isr_vector : { KEEP(*(.isr_vector)) } >FLASH
    .text : { *(.text*) } >FLASH
    .rodata : { *(.rodata*) } >FLASH
    .init_array : ALIGN(8) {
        __init_array_start = .;
        KEEP(*(.init_array*))
        __init_array_end = .;
    } >FLASH
    _sidata = LOADADDR(.data);
    .data : { _sdata = .; *(.data*) . = ALIGN(4); _edata = .; } >RAM AT>FLASH
    .bss : { _sbss = .; *(.bss*) *(COMMON) . = ALIGN(4); _ebss = .; } >RAM
    /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
