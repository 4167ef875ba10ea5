/* A host written in C against zor/module.h alone, as hosts outside this
** project are: it keeps the screen's characters (not their attributes) and
** hands out one key; every other service answers done and does nothing. */
#ifndef ZOR_EXAMPLE_C_HOST_H
#define ZOR_EXAMPLE_C_HOST_H

#include "zor/module.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct c_host {
  char screen[25][41]; /* each row zero-ended */
  uint16_t key;        /* 0: none waiting */
  unsigned calls;
} c_host;

void c_host_init(c_host *host, uint16_t key);
void c_host_service(void *host, uint16_t number, zor_frame *frame);

#ifdef __cplusplus
}
#endif

#endif
