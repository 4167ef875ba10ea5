// One browser terminal session: the host script on the real clock in a
// process of its own, whose operator is a browser page. The server hands it
// one end of a socket pair of packets (SOCK_SEQPACKET); every packet is one
// WebSocket message, relayed as it stands.
//
// From the page (text):  C<ms> <code>   a character (Unicode code point)
//                         K<ms> <label>  a named key ("F10", "Shift-Tab")
//                         S<text>        a scan from the page's scan field
// To the page, each packet's first byte says how the server sends the rest:
//   't' a text message: I<terminal id>, T<characters of bytes 0..255>,
//       M<the script's status words>, E<why the session ended>
//   'b' a binary message: a screen update (serve_screen_update.h)
// Before a session, the server itself answers the page's hello,
// H<token>\n<terminal id> <claim> (the last line empty for a browser that
// has no terminal yet), with C<terminal id> <claim> for the page to keep
// and present again; or with P<why the token is needed> or R<why it is
// refused>, and closes.
// <ms> is the page's own clock when the key was pressed, so the wedge rule
// judges a scanner's pace as the device typed it, not as the network
// delivered it.
#pragma once

#include "options.h"
#include "session_tally.h"

namespace zor::zorhost {

// Runs the script for the browser behind `channel` until the script ends,
// the page goes away (the server says so with SIGHUP) or the session is
// idle too long; then, while rows of its outboxes wait, lets the page go
// and sends them (serve_courier.h). The exit status. Its stores and
// verifications tell `tally`, if any.
int run_web_session(const options& o, int channel, host::session_tally* tally);

}  // namespace zor::zorhost
