// Vector helpers of the filter family, included inside each file's HWY_NAMESPACE block (no
// include guard: every target includes it once).


namespace hn = hwy::HWY_NAMESPACE;

// Columns per pass of the separable filters: their column sums live on the stack.
inline constexpr size_t kChunk = 1024;

// f(i) for i = 0, N, 2N, ... and a last, overlapping call ending at n; requires n >= N.
// Every call computes its lanes from the source alone, so the overlap writes equal values.
template <class F>
HWY_INLINE void ForVectors(size_t n, size_t N, const F& f) {
  size_t i = 0;
  for (; i + N <= n; i += N) f(i);
  if (i < n) f(n - N);
}

// f(d, x) for x = 0, N, 2N, ... while a whole vector of d fits in the n lanes of a row, then
// f(d1, x) lane by lane for the rest (d1 holds one lane), so nothing past the row is touched.
template <class D, class F>
HWY_INLINE void ForRow(D d, size_t n, const F& f) {
  const hn::CappedTag<hn::TFromD<D>, 1> d1;
  const size_t N = hn::Lanes(d);
  size_t x = 0;
  for (; x + N <= n; x += N) f(d, x);
  for (; x < n; ++x) f(d1, x);
}

// f(tag, i) for i in [0, n): whole vectors of T (the last one overlapping) when n allows,
// else single lanes; for passes whose lanes do not read what the pass writes.
template <class T, class F>
HWY_INLINE void ForLanesOf(size_t n, const F& f) {
  const hn::ScalableTag<T> d;
  const hn::CappedTag<T, 1> d1;
  if (n >= hn::Lanes(d)) {
    ForVectors(n, hn::Lanes(d), [&](size_t i) { f(d, i); });
  } else {
    for (size_t i = 0; i < n; ++i) f(d1, i);
  }
}

// Widening load of T lanes into the lanes of D, and the narrowing store back (the values
// stored always fit T).
template <class D, class T>
HWY_INLINE hn::Vec<D> LoadWide(D d, const T* p) {
  if constexpr (sizeof(T) == sizeof(hn::TFromD<D>)) {
    return hn::LoadU(d, p);
  } else {
    return hn::PromoteTo(d, hn::LoadU(hn::Rebind<T, D>(), p));
  }
}

template <class D, class T>
HWY_INLINE void StoreNarrow(D d, hn::Vec<D> v, T* p) {
  using A = hn::TFromD<D>;
  const hn::Rebind<T, D> dt;
  if constexpr (sizeof(T) == sizeof(A)) {
    hn::StoreU(v, d, p);
  } else if constexpr (sizeof(A) == 8) {
    const hn::RebindToUnsigned<D> du;
    hn::StoreU(hn::BitCast(dt, hn::TruncateTo(hn::Rebind<uint32_t, D>(), hn::BitCast(du, v))), dt, p);
  } else {
    const hn::RebindToSigned<D> di;
    hn::StoreU(hn::DemoteTo(dt, hn::BitCast(di, v)), dt, p);
  }
}
