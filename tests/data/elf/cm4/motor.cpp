// A C++ function, its name mangled in the symbol table.
namespace motor {
__attribute__((noinline)) int drehzahl(int x)
{
    return x * 60 / 7;
}
} // namespace motor
extern "C" int drehzahl_of(int x)
{
    return motor::drehzahl(x) + motor::drehzahl(x + 1);
}
