// A whole run of kelvo, from the command line to the release of the storage,
// as main runs it: main only ends the process with its status. The fuzz
// harness runs it many times in one process.
#pragma once

// The exit status of the run: 0 for a complete run or an ending the user
// asked for, 1 after a failure line or the message that ended the run.
int kelvo_run(int argc, char** argv);
