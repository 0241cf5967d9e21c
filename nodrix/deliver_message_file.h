// Showing the message file to the caller once.
#pragma once

// When the message file exists in the host path: sends a line feed, has the host show the
// file, logs the showing unless the host reports it not shown, deletes the file, sends the
// ENTER prompt, makes the after-prompt call and stuffs Enter. Without the file does nothing.
void DeliverMessageFile();
