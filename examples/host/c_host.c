/*
 * Keeps a host's state in a c_host that c_host_init must fill before c_host_service, given it as
 * the opaque pointer, answers calls through the frame.
 */
#include "c_host.h"

#include <string.h>

void c_host_init(c_host *host, uint16_t key) {
  int row;
  for (row = 0; row < 25; ++row) {
    memset(host->screen[row], ' ', 40);
    host->screen[row][40] = 0;
  }
  host->key = key;
  host->calls = 0;
}

void c_host_service(void *opaque, uint16_t number, zor_frame *frame) {
  c_host *host = (c_host *)opaque;
  ++host->calls;
  frame->result = ZOR_OK;
  switch (number) {
    case ZOR_READ_KEY:
      if (host->key == 0) {
        frame->result = ZOR_NO_KEY;
      } else {
        *(uint16_t *)frame->arg[0].addr = host->key;
        /* Cleared so the key is handed out once; the next read answers ZOR_NO_KEY. */
        host->key = 0;
      }
      break;
    case ZOR_WRITE_TEXT:
    case ZOR_WRITE_TEXT_ATTR: { /* the same first four arguments; attributes are not kept */
      const char *text = (const char *)frame->arg[0].addr;
      unsigned length = frame->arg[1].word, row = frame->arg[2].byte, col = frame->arg[3].byte, i;
      /* Five characters at column 38 store only two, so the zero in column 40 stays. */
      for (i = 0; i < length && text[i] != 0 && row < 25 && col + i < 40; ++i)
        host->screen[row][col + i] = text[i];
      break;
    }
    default:
      break;
  }
}
