// How the host layer reports what went wrong: a Result holds a value or the problem, never
// both. It is [[nodiscard]], so a caller that drops one does not compile (warnings are errors).
//
//   Result<std::string> text = ReadConfigFile(file);
//   if (!text) return Problem{kExitBadConfig, "configuration file " + file + ": " + text.Why()};
//
// A problem carries bbshost's exit code where the step that found it decides one (0 where the
// caller does). The plug-in interface keeps its own ways (a long jump to end a call, an
// exception to end a call at an empty slot), as a plug-in's frames must be crossed.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace host {

struct Problem {
    int exitCode = 0;
    std::string text;
};

template <typename T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Problem problem) : state_(std::in_place_index<1>, std::move(problem)) {}

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // Only when Ok().
    T& Value() & { return std::get<0>(state_); }
    const T& Value() const& { return std::get<0>(state_); }
    T&& Value() && { return std::get<0>(std::move(state_)); }

    // Only when not Ok().
    const Problem& Failure() const { return std::get<1>(state_); }
    const std::string& Why() const { return Failure().text; }

private:
    std::variant<T, Problem> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Problem problem) : problem_(std::move(problem)) {}

    bool Ok() const { return !problem_; }
    explicit operator bool() const { return Ok(); }

    // Only when not Ok().
    const Problem& Failure() const { return *problem_; }
    const std::string& Why() const { return problem_->text; }

private:
    std::optional<Problem> problem_;
};

// The success of a step that gives no value.
inline Result<void> Done() { return {}; }

}  // namespace host
