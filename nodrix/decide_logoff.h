// Whether the current caller is logged off, and the logoff itself.
#pragma once

// Evaluates the tmp semaphore and, unless a fresh one was deleted, the static one; on a fresh
// semaphore makes the two logoff calls around the "logged out" log line.
void DecideLogoff();
