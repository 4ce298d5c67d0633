// The chunk scan for processors with AVX-512BW, compiled with -mavx512bw
// and called only after the processor was asked.
#include "count/classify_avx512.h"
#include "count/count_scan.h"

namespace murvelin {

scan scan_chunks_avx512(scan s)
{
    return scan_chunks<classify_avx512>(s);
}

} // namespace murvelin
