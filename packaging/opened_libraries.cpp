// Never installed and never run: the programs open these libraries on first use instead of
// linking them, so this stub links them for dpkg-shlibdeps to name their packages.
#include <SDL_mixer.h>
#include <sqlite3.h>
#include <uchardet/uchardet.h>
#include <zip.h>

int main()
{
    uchardet_delete(uchardet_new());
    return Mix_Linked_Version() && zip_libzip_version() && sqlite3_libversion() ? 0 : 1;
}
