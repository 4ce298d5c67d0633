/* The same, written without attributes, as many hand-written scripts are. */
MEMORY
{
    flash : ORIGIN = 0x08000000, LENGTH = 64K
    ram : ORIGIN = 0x20000000, LENGTH = 20K
}
REGION_ALIAS("FLASH", flash);
REGION_ALIAS("RAM", ram);
