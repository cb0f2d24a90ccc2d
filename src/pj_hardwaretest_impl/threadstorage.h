// The thread-local variables of the DLL, which it gives back when it is freed.
#pragma once

// Takes the slot of the process's thread-local storage that keeps every thread's variables. False when the process
// has no slot left, and the DLL cannot start.
bool StartThreadStorage();
