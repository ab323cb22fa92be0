/*
 * Calls glibc's malloc_trim with a pad of 0, keeping no spare room at the heap's top.
 */
#include "base/free_memory.h"

#include <malloc.h>

namespace tavro {

void release_free_memory() {
    malloc_trim(0);
}

}  // namespace tavro
