/* zun_work_array: grow-only scratch arrays of reals and ints. A request that fits
 * the capacity returns the same storage with its old contents; a larger one
 * replaces it by a new zeroed array of exactly the requested size. */
#include "zun_work_array.h"

#include <cstdlib>

namespace {

template <class Record, class Elem>
Record* create_work_array(size_t n, Elem* Record::*storage) {
    auto* w = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (w == nullptr) return nullptr;
    w->*storage = static_cast<Elem*>(std::calloc(n > 0 ? n : 1, sizeof(Elem)));
    if (w->*storage == nullptr) {
        std::free(w);
        return nullptr;
    }
    w->n = n;
    return w;
}

/* Returns null, keeping the old storage, when a larger array cannot be had. */
template <class Record, class Elem>
Elem* get_work_array(Record* w, size_t n, Elem* Record::*storage) {
    if (w == nullptr) return nullptr;
    if (n > w->n) {
        auto* grown = static_cast<Elem*>(std::calloc(n, sizeof(Elem)));
        if (grown == nullptr) return nullptr;
        std::free(w->*storage);
        w->*storage = grown;
        w->n = n;
    }
    return w->*storage;
}

template <class Record, class Elem>
void delete_work_array(Record* w, Elem* Record::*storage) {
    if (w == nullptr) return;
    std::free(w->*storage);
    std::free(w);
}

}  // namespace

zun_real_work_array_t* zun_create_real_work_array(size_t n) {
    return create_work_array(n, &zun_real_work_array_t::rwork);
}

zun_int_work_array_t* zun_create_int_work_array(size_t n) {
    return create_work_array(n, &zun_int_work_array_t::iwork);
}

zun_real_t* zun_get_real_work_array(zun_real_work_array_t* w, size_t n) {
    return get_work_array(w, n, &zun_real_work_array_t::rwork);
}

int* zun_get_int_work_array(zun_int_work_array_t* w, size_t n) {
    return get_work_array(w, n, &zun_int_work_array_t::iwork);
}

void zun_delete_real_work_array(zun_real_work_array_t* w) {
    delete_work_array(w, &zun_real_work_array_t::rwork);
}

void zun_delete_int_work_array(zun_int_work_array_t* w) {
    delete_work_array(w, &zun_int_work_array_t::iwork);
}
