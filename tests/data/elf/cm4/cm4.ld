/* A Cortex-M4 with core-coupled RAM, as STM32F3 parts have it. */
MEMORY
{
    FLASH (rx)   : ORIGIN = 0x08000000, LENGTH = 64K
    RAM (xrw)    : ORIGIN = 0x20000000, LENGTH = 20K
    CCMRAM (xrw) : ORIGIN = 0x10000000, LENGTH = 8K
}
ENTRY(Reset_Handler)
SECTIONS
{
    .isr_vector : { KEEP(*(.isr_vector)) } >FLASH
    .text : { *(.text*) } >FLASH
    .rodata : { *(.rodata*) . = ALIGN(4); } >FLASH
    _sidata = LOADADDR(.data);
    .data : { _sdata = .; *(.data*) . = ALIGN(4); _edata = .; } >RAM AT>FLASH
    _siramfunc = LOADADDR(.ramfunc);
    .ramfunc : { _sramfunc = .; *(.ramfunc*) . = ALIGN(4); _eramfunc = .; } >RAM AT>FLASH
    _siccm = LOADADDR(.ccm);
    .ccm : { _sccm = .; *(.ccm*) . = ALIGN(4); _eccm = .; } >CCMRAM AT>FLASH
    .bss (NOLOAD) : { _sbss = .; *(.bss*) *(COMMON) . = ALIGN(4); _ebss = .; } >RAM
    ._user_heap_stack (NOLOAD) : { . = ALIGN(8); . = . + 0x400; . = . + 0x800; } >RAM
    /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
