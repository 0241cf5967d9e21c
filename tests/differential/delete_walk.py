# gdb script for delete_walk.sh: follows one DOS delete (41h) from the module's slot call
# (host::ServiceDeleteFile) down to the host calls, and prints every function of the DOS layer
# (namespaces dos and hostpath) that it enters, indented by call depth, then the counts:
#   entries  functions of the layer entered (constructors, destructors and assignments aside)
#   stops    the same, with a function called again at once at the same depth counted once
#            (a helper called in a loop is one stop for a reader)
#   distinct functions among them
#   files    source files those functions are in
#   returns  the times the walk climbs back to a caller before it goes on (the reader's
#            "back to where I was"): between two stops, the levels left upwards
import gdb

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set breakpoint pending on")
gdb.execute("set follow-fork-mode child")
gdb.execute("set detach-on-fork on")

stops = []
walking = [False]
layer_breaks = []


def in_layer(name):
    return name.startswith("dos::") or name.startswith("hostpath::")


def special_member(name):
    # Constructors, destructors and assignments: the compiler's stops, not the reader's.
    parts = name.split("(")[0].split("::")
    return len(parts) >= 2 and (parts[-1] == parts[-2] or parts[-1].startswith("~") or
                                parts[-1].startswith("operator="))


def depth():
    # Frames of the layer on the stack (what the reader has stepped into), newest included.
    frame, n = gdb.newest_frame(), 0
    while frame is not None:
        if in_layer(frame.name() or ""):
            n += 1
        frame = frame.older()
    return n


class EndOfDelete(gdb.FinishBreakpoint):
    def stop(self):
        walking[0] = False
        for b in layer_breaks:
            b.enabled = False
        return False

    def out_of_scope(self):
        walking[0] = False


class SlotCall(gdb.Breakpoint):
    def stop(self):
        if stops or walking[0]:
            return False
        walking[0] = True
        if not layer_breaks:
            for pattern in ("^dos::", "^hostpath::"):
                before = set(b.number for b in gdb.breakpoints())
                gdb.execute("rbreak " + pattern, to_string=True)
                layer_breaks.extend(b for b in gdb.breakpoints() if b.number not in before)
        for b in layer_breaks:
            b.enabled = True
        EndOfDelete(gdb.newest_frame(), internal=True)
        return False


slot = SlotCall("service_table.cpp:ServiceDeleteFile")


def on_stop(event):
    if not walking[0] or not isinstance(event, gdb.BreakpointEvent):
        return
    if not any(b in layer_breaks for b in event.breakpoints):
        return
    frame = gdb.newest_frame()
    sal = frame.find_sal()
    name = frame.name() or "?"
    if special_member(name):
        return
    stops.append((depth(), name, sal.symtab.filename if sal.symtab else "?"))


gdb.events.stop.connect(on_stop)


gdb.execute("run", to_string=False)
while True:
    try:
        inferior = gdb.selected_inferior()
        if inferior.pid == 0:
            break
        gdb.execute("continue")
    except gdb.error:
        break

walk = []
for stop in stops:
    if not walk or walk[-1][:2] != stop[:2]:
        walk.append(stop)
returns = 0
for i, (level, name, filename) in enumerate(walk):
    if i > 0 and level <= walk[i - 1][0]:
        returns += walk[i - 1][0] - level + 1
    print("WALK %s%s  [%s]" % ("  " * level, name, filename.split("/")[-1]))
files = sorted(set(f.split("/")[-1] for _, _, f in walk))
print("WALK entries=%d stops=%d distinct=%d files=%d returns=%d" %
      (len(stops), len(walk), len(set(name for _, name, _ in walk)), len(files), returns))
print("WALK files: " + " ".join(files))
