/* A menu drawn into a frame of characters. */
static const char *const items[] = {"Start", "Stopp", "Menue", "Info"};
char menu_frame[4][16];

void menu_draw(int line)
{
    const char *s = items[line & 3];
    for (int i = 0; i < 15 && s[i] != '\0'; ++i)
        menu_frame[line & 3][i] = s[i];
}
