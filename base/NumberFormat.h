#pragma once
// The number format in force: taken from the user's locale at start-up and
// handed to the core by value. An operation that reads or writes numbers with
// another decimal separator takes that separator as a parameter.
namespace quarlex {

struct NumberFormat {
    char decimalSeparator = '.';
};

} // namespace quarlex
