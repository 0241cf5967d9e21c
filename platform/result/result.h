// How every platform layer reports what went wrong: a Result holds a value or the layer's own
// error, never both. It is [[nodiscard]], so a caller that drops one does not compile
// (warnings are errors in the development builds).
//
//   platform::Result<std::string, Problem> text = ReadConfigFile(file);
//   if (!text) return text.Error();
//   Use(text.Value());
//
// E is the layer's own error: the host's Problem (exit code and text), the DOS layer's error
// code (dos::ServiceResult), a bad line of the configuration file, a bad command line, an
// unreadable DOS machine environment, lost screen output, a dropped keystroke. Value() and
// Error() are only to be asked when Ok() says which one is there.
//
// The plug-in interface keeps its own two ways, as a plug-in's frames cannot pass a result
// back: HostExit's long jump (platform/host/module/module_frame.cpp) and the empty slot's
// exception (platform/host/service_table.h). A DOS program's Terminate unwinds to RunProgram:
// an end, not a failure.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

template <typename T, typename E>
class [[nodiscard]] Result {
    // A value and an error of the same type could not be told apart by construction.
    static_assert(!std::is_same_v<std::remove_cv_t<T>, std::remove_cv_t<E>>,
                  "a Result's value and error need different types");

public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // Only when Ok().
    T& Value() & { return std::get<0>(state_); }
    const T& Value() const& { return std::get<0>(state_); }
    T&& Value() && { return std::get<0>(std::move(state_)); }

    // Only when not Ok().
    const E& Error() const& { return std::get<1>(state_); }
    E&& Error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, E> state_;
};

// A step that gives no value: done, or the error.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }

    // Only when not Ok().
    const E& Error() const& { return *error_; }
    E&& Error() && { return std::move(*error_); }

private:
    std::optional<E> error_;
};

}  // namespace platform
