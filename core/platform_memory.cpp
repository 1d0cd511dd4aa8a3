#include "platform.h"

#include <malloc.h>

namespace Vexmar::platform {

void tuneAllocator()
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

} // namespace Vexmar::platform
