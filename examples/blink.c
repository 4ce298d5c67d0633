/* Blinks the LED on PB5 (pin 13 of an Arduino Uno) once a second. */
#define F_CPU 16000000UL
#include <avr/io.h>
#include <util/delay.h>

int main(void)
{
    DDRB |= _BV(DDB5);
    for (;;) {
        PORTB ^= _BV(PORTB5);
        _delay_ms(500);
    }
}
