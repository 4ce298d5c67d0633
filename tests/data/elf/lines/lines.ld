/* Flash and RAM of a small Cortex-M part. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 32K
    RAM (xrw)  : ORIGIN = 0x20000000, LENGTH = 8K
}
ENTRY(Reset_Handler)
SECTIONS
{
    .isr_vector : { KEEP(*(.isr_vector)) } >FLASH
    .text : { *(.text*) } >FLASH
    .rodata : { *(.rodata*) . = ALIGN(4); } >FLASH
    .data : { *(.data*) . = ALIGN(4); } >RAM AT>FLASH
    .bss (NOLOAD) : { *(.bss*) *(COMMON) . = ALIGN(4); } >RAM
    /DISCARD/ : { *(.ARM.exidx*) }
}
