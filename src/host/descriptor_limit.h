#pragma once
// The process's limit of open descriptors. A low default (1024) would let a flood of local
// connections take the last ones; the hard limit is ours to use.
#include <cstddef>

namespace tavro {

// Raises the soft limit to the hard limit (once; later calls only answer) and answers the
// limit then in force.
std::size_t raise_descriptor_limit();

}  // namespace tavro
