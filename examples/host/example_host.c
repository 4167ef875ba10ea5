/* example_host MODULE_FILE COMMAND: a host of the zorpanel modules in a few
** lines of C. It loads one module library with dlopen, serves it through the
** C host of c_host.c, sends COMMAND as a command request (the two length
** digits put first, as zorhost does) and prints the result and the screen.
**
**   example_host "$(pkg-config --variable=utilmod zorpanel)" "POPUPWN C     03      N"
*/
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "c_host.h"

int main(int argc, char **argv) {
  char block[104];
  size_t length;
  uint16_t (*load)(zor_service, void *);
  uint16_t (*entry)(uint16_t, const char *);
  void *library;
  c_host host;
  int row;

  if (argc != 3) {
    fprintf(stderr, "usage: example_host MODULE_FILE COMMAND\n");
    return 2;
  }
  length = strlen(argv[2]);
  if (length > 99) {
    fprintf(stderr, "example_host: a command has at most 99 characters\n");
    return 2;
  }
  snprintf(block, sizeof block, "%02u%s", (unsigned)length, argv[2]);

  /* RTLD_LOCAL: both modules export the same two functions. */
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "example_host: %s\n", dlerror());
    return 2;
  }
  *(void **)&load = dlsym(library, "zor_load");
  *(void **)&entry = dlsym(library, "zor_entry");
  if (load == NULL || entry == NULL) {
    fprintf(stderr, "example_host: %s does not export zor_load and zor_entry\n", argv[1]);
    return 2;
  }

  c_host_init(&host, ZOR_KEY_ENTER);
  load(&c_host_service, &host);
  printf("result %u\n", (unsigned)entry(ZOR_REQUEST_COMMAND, block));
  for (row = 0; row < 25; ++row) printf("%s\n", host.screen[row]);
  dlclose(library);
  return 0;
}
