#!/bin/sh
# Makes a real size history of the blink example: builds it as it might
# grow over some work (a second LED, a button, a debug build with -O0, a
# growing table), one build every PAUSE seconds, counts each with murvelin
# into LOG and draws the history with murvelin-verlauf into SVG.
#
# usage: docs/make_history.sh LOG SVG "STEPS" [VERLAUF OPTIONS...]
#   docs/make_history.sh docs/usage.log docs/verlauf.svg \
#       "1 1 2 2 3 3 3 4 4 5 5 5 6 6 7 7 7 8 8 8" --max 2K      (PAUSE=30)
#   docs/make_history.sh docs/first.log docs/first.svg "1 1 2"  (PAUSE=15)
# Needs gcc-avr, avr-libc, binutils-avr and a build in build/.
set -eu
cd "$(dirname "$0")/.."
log=$1 svg=$2 steps=$3
shift 3
rm -f "$log"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for step in $steps; do
  opt=-Os; [ "$step" = 4 ] && opt=-O0
  cat > "$tmp"/g.c <<C
#define F_CPU 16000000UL
#include <avr/io.h>
#include <util/delay.h>
int main(void)
{
    DDRB |= _BV(DDB5);
#if $step >= 2
    DDRB |= _BV(DDB4);
#endif
#if $step >= 3
    PORTD |= _BV(PD2);
#endif
    for (unsigned n = 0;; ++n) {
        PORTB ^= _BV(PORTB5);
#if $step >= 2
        if (n % 4 == 0) PORTB ^= _BV(PORTB4);
#endif
#if $step >= 3
        if (!(PIND & _BV(PD2))) _delay_ms(100);
#endif
#if $step >= 5
        static const unsigned char pattern[$((step * 24))] = {1, 2, 3};
        PORTC = pattern[n % sizeof pattern];
#endif
        _delay_ms(500);
    }
}
C
  avr-gcc -mmcu=atmega328p $opt -o "$tmp"/g.elf "$tmp"/g.c 2>/dev/null
  avr-objcopy -O ihex -R .eeprom "$tmp"/g.elf "$tmp"/g.hex
  ./build/murvelin "$tmp"/g.hex "$log" >/dev/null
  sleep "${PAUSE:-30}"
done
./build/murvelin-verlauf "$@" --svg "$svg" "$log" >/dev/null || true
