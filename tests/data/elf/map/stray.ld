/* A Cortex-M0 with a region of no length (a part without its second RAM)
   and a buffer kept in backup RAM that lies in no region. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 16K
    RAM (xrw)  : ORIGIN = 0x20000000, LENGTH = 4K
    SRAM2 (rw) : ORIGIN = 0x20004000, LENGTH = 0
}
ENTRY(Reset_Handler)
SECTIONS
{
    .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } >FLASH
    .data : { *(.data*) } >RAM AT>FLASH
    .bss (NOLOAD) : { *(.bss*) } >RAM
    .backup 0x40024000 (NOLOAD) : { *(.backup*) }
    /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
