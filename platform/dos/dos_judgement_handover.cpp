/*
 * Holds one judgement in a function-local static: a keep overwrites it, a take leaves a default
 * one behind.
 */
#include "dos_judgement_handover.h"

#include <utility>

namespace dos {

namespace {

hostpath::Judgement& Waiting() {
    static hostpath::Judgement judged;
    return judged;
}

}  // namespace

void KeepForTheDelete(hostpath::Judgement judged) { Waiting() = std::move(judged); }

hostpath::Judgement TakeForTheDelete() { return std::exchange(Waiting(), {}); }

}  // namespace dos
