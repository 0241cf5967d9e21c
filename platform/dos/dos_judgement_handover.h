// The judgement that the last find beneath a host directory made at the file server, handed to
// the delete that follows it. A module finds a semaphore and deletes it in two service calls,
// so the judgement waits here between them: FindFirstUnder keeps what its find returned
// (nothing, when it judged nothing), and DeleteFileUnder takes it, whatever name it deletes.
// Both call under the machine's lock; the other services never see it.
#pragma once

#include "platform/hostpath/hostpath_judgement.h"

namespace dos {

void KeepForTheDelete(hostpath::Judgement judged);
hostpath::Judgement TakeForTheDelete();

}  // namespace dos
