/* Blinks the LED on PB5 at a rate kept in EEPROM, so that it can be set
 * without a new build; the firmware's version string is in flash. Its
 * image holds flash and EEPROM data: murvelin-verlauf --karte settings.hex
 * --bereiche avr shows both. */
#define F_CPU 16000000UL
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <util/delay.h>

#ifndef VERSION
#define VERSION "1.0.0"
#endif

const char version[] PROGMEM = "settings " VERSION;
uint8_t EEMEM tenths = 5; /* half a second on, half off */
uint8_t EEMEM serial[16] = "unset";

int main(void)
{
    uint8_t t = eeprom_read_byte(&tenths);
    DDRB |= _BV(DDB5);
    for (;;) {
        PORTB ^= _BV(PORTB5);
        for (uint8_t i = 0; i < t; ++i)
            _delay_ms(100);
        if (pgm_read_byte(&version[0]) == 0)
            break;
    }
    return 0;
}
