/*
 * Holds the single process-wide set of file fact caches, built on first use.
 */
#include "file_fact_caches.h"

namespace orlix {

FileFactCaches& process_file_fact_caches() {
    static FileFactCaches caches;
    return caches;
}

}  // namespace orlix
