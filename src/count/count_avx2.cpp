// The chunk scan for processors with AVX2, compiled with -mavx2 and called
// only after the processor was asked (as coreutils' wc does for wc -l).
#include "count/classify_avx2.h"
#include "count/count_scan.h"

namespace murvelin {

scan scan_chunks_avx2(scan s)
{
    return scan_chunks<classify_avx2>(s);
}

} // namespace murvelin
