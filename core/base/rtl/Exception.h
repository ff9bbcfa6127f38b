#pragma once
// The base of every failure the program raises: a class name and a message.

#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message = {}) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // The class's own name, for reports that print "Class: message".
    virtual const char* ClassName() const noexcept { return "Exception"; }
    // A finer reason, as a word, for the failures that have kinds a front end words apart
    // (a refused certificate: why); empty for the others.
    virtual std::string Detail() const { return {}; }

private:
    std::string message_;
};

}  // namespace rtl

// Declares an exception class that inherits its base's constructors and names itself.
// The base goes through an alias so that a qualified base (net::EIdException) works too.
#define RTL_DECLARE_EXCEPTION(Name, Base)                                 \
    class Name : public Base {                                            \
        using InheritedBase = Base;                                       \
                                                                          \
    public:                                                               \
        using InheritedBase::InheritedBase;                               \
        const char* ClassName() const noexcept override { return #Name; } \
    }

namespace rtl {

// A value that cannot be converted: a date or time field out of range.
RTL_DECLARE_EXCEPTION(EConvertError, Exception);

// The base of every failure of a time query: the network layer's own (net/IdException.h)
// and those of the layers around it, such as a zone that cannot be read.
RTL_DECLARE_EXCEPTION(EIdException, Exception);

}  // namespace rtl
