/* An ATmega328P program with every kind of memory: code, initialised data
   (in flash and in RAM), zeroed data, a variable kept over a reset and
   EEPROM contents. Built by make_elf.sh. */
#include <avr/eeprom.h>
#include <stdint.h>

volatile uint8_t table[80] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
volatile uint8_t buffer[301];
uint8_t kept __attribute__((section(".noinit")));
uint8_t settings[17] EEMEM = {1, 2, 3};

int main(void)
{
    for (uint16_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = table[i % sizeof table];
    kept = buffer[3];
    return eeprom_read_byte(&settings[2]);
}
