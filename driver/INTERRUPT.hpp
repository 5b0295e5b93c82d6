// What an interrupt must undo before the program ends: the temporaries being
// written are removed and every append under way is cut back to its old end,
// so that SIGINT or SIGTERM, or the SIGPIPE of a pipe whose reader is gone,
// leaves the files as they were before the run.
// The signal then ends the program with its default action, so that the
// shell that started it sees the interrupt.
#pragma once

// Watches a temporary (removed on an interrupt) or an append (the file of
// descriptor fd cut back to old_size; when this run created it, created_name
// is its name, removed too while it still names that file, so that no empty
// file stays where there was none). The handlers are installed with the
// first watch; a signal that the program was started with ignored stays
// ignored. The slot to forget, or -1 when every slot is taken (the file then
// goes unwatched).
int watch_temporary(const char* path);
int watch_append(int fd, long old_size, const char* created_name);

// The file of the slot is complete, or undone by the caller.
void forget_watch(int slot);
