/*
** zor/module.h: the one boundary between a zorpanel module and its host.
**
** A module (libpanelmod.so, libutilmod.so) exports exactly two functions,
** zor_load and zor_entry. The host gives the module one service function;
** every screen, key, clock, variable and file action of the module is a call
** of that function with a service number and a frame. Nothing else crosses.
**
** Plain C, usable from C, C++ and any FFI. Status codes, never exceptions.
*/
#ifndef ZOR_MODULE_H
#define ZOR_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
** One argument slot of a service frame, 8 bytes. A byte argument sits in
** the first byte, a word in the first two, a 32-bit number in the first
** four, an address in the whole slot.
*/
typedef union zor_slot {
  uint8_t byte;
  uint16_t word;
  uint32_t dword;
  void *addr;
  uint64_t raw; /* pads every slot to 8 bytes on 32-bit hosts too */
} zor_slot;

/*
** The service frame, built by the module for one call, 72 bytes.
**   offset 0..3   unused
**   offset 4      result word, written by the host
**   offset 6..7   unused
**   offset 8+8k   argument k, in the order of the service table below
** A "status" argument is the address of a word the module never reads.
*/
typedef struct zor_frame {
  uint8_t unused0[4];
  uint16_t result;
  uint8_t unused1[2];
  zor_slot arg[8];
} zor_frame;

#ifdef __cplusplus
static_assert(sizeof(zor_slot) == 8, "a slot is 8 bytes");
static_assert(offsetof(zor_frame, result) == 4, "result at offset 4");
static_assert(offsetof(zor_frame, arg) == 8, "argument 0 at offset 8");
static_assert(sizeof(zor_frame) == 72, "a frame is 72 bytes");
#else
_Static_assert(sizeof(zor_slot) == 8, "a slot is 8 bytes");
_Static_assert(offsetof(zor_frame, result) == 4, "result at offset 4");
_Static_assert(offsetof(zor_frame, arg) == 8, "argument 0 at offset 8");
_Static_assert(sizeof(zor_frame) == 72, "a frame is 72 bytes");
#endif

/* The host's one service function: serves service `number` for `frame`. */
typedef void (*zor_service)(void *host, uint16_t number, zor_frame *frame);

/*
** Service numbers, with their arguments in slot order.
** Rows and columns are bytes, 0 at the top left of the 40x25 screen.
*/
#define ZOR_READ_KEY 9           /* addr uint16_t *key -> 0 stored, 5 none waiting */
#define ZOR_GET_DATE_TEXT 10     /* byte format, addr char *buffer, addr status:
                                    zero-ended digits, 1 MMDDYY, 3 YYMMDD */
#define ZOR_GET_TIME_TEXT 11     /* byte format, addr char *buffer, addr status:
                                    2 HHMMSS (24-hour), 1 HHMMSS + "AM"/"PM" */
#define ZOR_SET_SIGNAL 14        /* byte unit, byte value */
#define ZOR_MESSAGE_PENDING 15   /* addr uint16_t *flag -> nonzero while a message waits */
#define ZOR_RECEIVE_MESSAGE 16   /* addr buffer, word size -> 0 stored (kind, 0, length, text):
                                    the text holds at most ZOR_MESSAGE_TEXT_MAX bytes */
#define ZOR_EMIT_SIGNAL 17       /* byte unit, byte value, word count */
#define ZOR_CLEAR_SCREEN 19      /* none */
#define ZOR_GET_CURSOR 20        /* addr uint8_t *row, addr uint8_t *column */
#define ZOR_SAVE_SCREEN 23       /* addr buffer, word cells, byte row, byte column, addr status, 0:
                                    writes at most 2 bytes a cell plus 2 */
#define ZOR_SET_CURSOR 26        /* byte row, byte column */
#define ZOR_SET_CURSOR_SHAPE 27  /* byte shape: 0 hidden, 4 shown */
#define ZOR_RESTORE_SCREEN 28    /* as ZOR_SAVE_SCREEN, reads the buffer back */
#define ZOR_WRITE_TEXT 29        /* addr text, word length, byte row, byte column, addr status,
                                    byte flag (1: text that arrived as device input) */
#define ZOR_WRITE_TEXT_ATTR 30   /* addr text, word length, byte row, byte column,
                                    byte attribute (0 normal, 1 emphasised), addr status, byte flag */
#define ZOR_WRITE_REPEATED 31    /* byte row, byte column, byte character, word count, addr status, 0 */
#define ZOR_YIELD_TO_HOST 33     /* dword -> nonzero: stop waiting */
#define ZOR_VERIFY_VALUE 34      /* addr file name, byte kind ('3' present, '2' absent), addr value
                                    -> ZOR_VERIFY_VALID, _NOT_VALID, _NO_FILE (answers below) */
#define ZOR_GET_VARIABLE 35      /* word number, addr char buffer[130]: at most 129 characters and
                                    a zero -> 0 done, 3 not available */
#define ZOR_LOAD_FILE 37         /* addr file name, addr const char **image, addr uint32_t *size
                                    -> ZOR_LOAD_DONE, or a failure (answers below) */
#define ZOR_APPEND_VARIABLE 38   /* word number, addr text -> 0 done, 3 not writable, 5 too long */
#define ZOR_SET_MESSAGE_MODE 43  /* word mode 0 or 1 */
#define ZOR_CLEAR_VARIABLE 44    /* word number */
#define ZOR_WAIT_EVENT 45        /* dword milliseconds: returns when the time is up or a key or
                                    message arrives; 0 lets the host run once */

/* Answers that cross the boundary. */
#define ZOR_OK 0
#define ZOR_NO_KEY 5               /* ZOR_READ_KEY: none waiting */
#define ZOR_NOT_AVAILABLE 3        /* ZOR_GET_VARIABLE, ZOR_APPEND_VARIABLE */
#define ZOR_TOO_LONG 5             /* ZOR_APPEND_VARIABLE */
#define ZOR_VARIABLE_CAPACITY 129  /* characters a host variable holds */
#define ZOR_MESSAGE_HEADER 3       /* ZOR_RECEIVE_MESSAGE: kind, 0, length before the text */
#define ZOR_MESSAGE_TEXT_MAX 97    /* ZOR_RECEIVE_MESSAGE: the room of a device message's text;
                                      a longer scan is no message */

/* ZOR_VERIFY_VALUE answers. */
#define ZOR_VERIFY_VALID 0
#define ZOR_VERIFY_NOT_VALID 1
#define ZOR_VERIFY_NO_FILE 4       /* the file is not available */
#define ZOR_VERIFY_UNANSWERED 16   /* a host may give it instead of ZOR_VERIFY_NO_FILE: the module
                                      treats it alike but records it apart; zorhost never gives it */

/* ZOR_LOAD_FILE answers. */
#define ZOR_LOAD_DONE 0
#define ZOR_LOAD_UNREADABLE 2      /* no such file, or it cannot be read */
#define ZOR_LOAD_REFUSED 3         /* a name that reaches outside the data folder */

/* Key codes as ZOR_READ_KEY delivers them; printable characters are their code. */
#define ZOR_KEY_ENTER 13
#define ZOR_KEY_LEFT 174
#define ZOR_KEY_RIGHT 175
#define ZOR_KEY_CANCEL 256      /* 0x100 */
#define ZOR_KEY_PREV_FIELD 512  /* 0x200 */
#define ZOR_KEY_OK 768          /* 0x300 */
#define ZOR_KEY_CLEAR 1024      /* 0x400 */
#define ZOR_KEY_BACKSPACE 1280  /* 0x500 */
#define ZOR_KEY_NEXT_FIELD 1536 /* 0x600 */
#define ZOR_KEY_HELP 15104      /* 0x3B00 */

/* Request types of zor_entry. */
#define ZOR_REQUEST_RESET 0
#define ZOR_REQUEST_RESET_ALT 2
#define ZOR_REQUEST_COMMAND 3
#define ZOR_REQUEST_FIELD_DUMP 4
#define ZOR_REQUEST_DIAGNOSTIC 5

/*
** Called once after loading: registers the service function and sets all
** module data as at load. Called again, it puts the module back to its load
** state. Returns 0.
*/
uint16_t zor_load(zor_service service, void *host);

/*
** One request: type 0, 2 reset, 3 command, 4 field dump switch, 5 diagnostic
** screen; block is the zero-terminated request text ("13DICOUNT I ..."). Returns
** the 16-bit result. A call made while another is in progress (from inside a
** host service) returns 0 and changes nothing.
*/
uint16_t zor_entry(uint16_t type, const char *block);

#ifdef __cplusplus
}
#endif

#endif /* ZOR_MODULE_H */
