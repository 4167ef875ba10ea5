"""zorhost serve with as many browser sessions open at once as
--max-sessions allows, spoken to as the page speaks.

  thousand  1,000 sessions open one after another: none is refused below
            the limit and the next one is, each has a terminal id of its
            own and answers a key with its screen update, and stopping the
            server leaves none of them behind

How fast all this is, and what it costs, is the benchmark's
(bench/serve_capacity.py): every wait here is generous and nothing is
timed, so a loaded machine makes the test slow, not failed.
"""
import resource
import sys

import web_support
from web_support import Page, Server

# The most --max-sessions allows, as the manual promises it. A CI machine
# bears it: the sessions take about 0.7 GB and 2,000 tasks in all, and
# this process and the server about 3,000 descriptors, which the hard
# limit of a usual machine allows (checked below, and said when not).
SESSIONS = 1000
DESCRIPTORS = 3 * SESSIONS + 200
PART_ROW, PART_COL = 3, 15


def case_thousand(zorhost):
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    assert hard == resource.RLIM_INFINITY or hard >= DESCRIPTORS, (
        f"{SESSIONS} sessions need {DESCRIPTORS} descriptors; the hard limit is {hard} "
        "(raise it: ulimit -Hn, LimitNOFILE=)")
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    folder = web_support.receiving_data(web_support.temporary_folder("zor-web-capacity-"))
    with Server(zorhost, web_support.receiving_script(), "--data", folder,
                "--max-sessions", str(SESSIONS)) as server:
        pages = []
        for _ in range(SESSIONS):
            page = Page(server)
            page.wait(lambda p=page: p.terminal_id or p.refused or p.closed, "the terminal id", 120)
            assert not page.refused and not page.closed, (
                f"session {len(pages) + 1} of {SESSIONS} refused: {page.refused}")
            pages.append(page)
        past = Page(server)
        past.wait(lambda: past.refused or past.terminal_id, "the answer past the limit", 120)
        assert past.refused == "RAll %d terminals of this server are in use. Try again in a while." % (
            SESSIONS), past.refused
        past.close()

        ids = {page.terminal_id for page in pages}
        assert len(ids) == SESSIONS, f"{SESSIONS - len(ids)} terminal ids given twice"
        assert len(server.sessions()) == SESSIONS, len(server.sessions())
        for page in pages:
            page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK", 120)
            page.type("A")
            page.wait(lambda p=page: p.row(PART_ROW)[PART_COL] == "A", "the key's update", 120)
        # A thousand sessions told to stop at once may take longer than
        # the server's grace on a loaded machine, and be ended by it: that
        # they end at all is what is checked here.
        server.stop(sessions_end_cleanly=False)


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
