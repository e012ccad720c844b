// Vector derivative rows, included inside each file's HWY_NAMESPACE block after
// filter/vector.h (no include guard: every target includes it once).
//
// A row of gx and gy comes in two passes over a chunk of columns: down the K source rows
// (smooth and deriv weights) in 16-bit lanes, which hold every kernel's column sums, then
// along the row in A lanes (int16_t where the kernel's results fit, int32_t for 7x7).

// acc + p * wt, with the weights +-1 and 2 of the small kernels as adds and shifts.
template <class D, class V>
HWY_INLINE V MulAcc(D d, V acc, V p, int32_t wt) {
  if (wt == 1) return hn::Add(acc, p);
  if (wt == -1) return hn::Sub(acc, p);
  if (wt == 2) return hn::Add(acc, hn::Add(p, p));
  return hn::Add(acc, hn::Mul(p, hn::Set(d, static_cast<hn::TFromD<D>>(wt))));
}

// rows: the K source rows of the output row (null for a row outside the image under a
// constant border). gx[i], gy[i] for column x0 + i, i < L <= kChunk.
// The kernel is a template argument, so that its weights fold into the code.
template <class A, const filter::DerivTaps& k>
HWY_INLINE void DerivChunk(const uint8_t* const* rows, uint32_t w, filter::DerivBorder b, size_t x0, size_t L,
                           int16_t* vs, int16_t* vd, A* gx, A* gy) {
  const int r = k.K / 2;
  // vs[i] and vd[i] hold column x0 - r + i.
  const int64_t first = static_cast<int64_t>(x0) - r;
  const size_t cLo = static_cast<size_t>(std::max<int64_t>(0, first));
  const size_t cHi = std::min<size_t>(w, x0 + L + r), off = static_cast<size_t>(int64_t(cLo) - first), n = cHi - cLo;
  int16_t cs = 0, cd = 0;
  for (int q = 0; q < k.K; ++q)
    if (!rows[q]) cs += static_cast<int16_t>(k.smooth[q] * b.value), cd += static_cast<int16_t>(k.deriv[q] * b.value);
  ForLanesOf<int16_t>(n, [&](auto dd, size_t i) {
    const hn::Rebind<uint8_t, decltype(dd)> du;
    auto s = hn::Set(dd, cs), t = hn::Set(dd, cd);
    for (int q = 0; q < k.K; ++q) {
      if (!rows[q]) continue;
      const auto p = hn::PromoteTo(dd, hn::LoadU(du, rows[q] + cLo + i));
      if (k.smooth[q]) s = MulAcc(dd, s, p, k.smooth[q]);
      if (k.deriv[q]) t = MulAcc(dd, t, p, k.deriv[q]);
    }
    hn::StoreU(s, dd, vs + off + i);
    hn::StoreU(t, dd, vd + off + i);
  });
  // Columns outside the image: the edge column repeated, or all taps the constant.
  const int16_t es = static_cast<int16_t>(k.smoothSum * b.value);
  for (size_t i = 0; i < off; ++i) vs[i] = b.constant ? es : vs[off], vd[i] = b.constant ? 0 : vd[off];
  for (size_t i = off + n; i < L + 2 * r; ++i)
    vs[i] = b.constant ? es : vs[off + n - 1], vd[i] = b.constant ? 0 : vd[off + n - 1];
  ForLanesOf<A>(L, [&](auto da, size_t i) {
    auto x = hn::Zero(da), y = hn::Zero(da);
    for (int j = 0; j < k.K; ++j) {
      if (k.deriv[j]) x = MulAcc(da, x, LoadWide(da, vs + i + j), k.deriv[j]);
      if (k.smooth[j]) y = MulAcc(da, y, LoadWide(da, vd + i + j), k.smooth[j]);
    }
    hn::StoreU(x, da, gx + i);
    hn::StoreU(y, da, gy + i);
  });
}

// sink(y, x0, L, gx, gy) for every row y in [y0, y1) and chunk [x0, x0 + L) of [xBegin, xEnd).
template <class A, const filter::DerivTaps& k, class Sink>
void DerivRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, filter::DerivBorder b, uint32_t y0, uint32_t y1,
               uint32_t xBegin, uint32_t xEnd, const Sink& sink) {
  HWY_ALIGN int16_t vs[kChunk + 8], vd[kChunk + 8];
  HWY_ALIGN A gx[kChunk], gy[kChunk];
  const uint8_t* rows[7];
  const int r = k.K / 2;
  for (uint32_t y = y0; y < y1; ++y) {
    for (int q = 0; q < k.K; ++q) {
      const int64_t yy = int64_t{y} + q - r;
      const bool out = yy < 0 || yy >= h;
      rows[q] = out && b.constant ? nullptr : src + static_cast<size_t>(filter::clampIndex(yy, h)) * ss;
    }
    for (uint32_t x0 = xBegin; x0 < xEnd; x0 += kChunk) {
      const size_t L = std::min<size_t>(kChunk, xEnd - x0);
      DerivChunk<A, k>(rows, w, b, x0, L, vs, vd, gx, gy);
      sink(y, x0, L, gx, gy);
    }
  }
}

// f(Taps<k>()) for the kernel t points at: the kernel as a compile-time argument.
template <const filter::DerivTaps& k>
struct Taps {
  static constexpr const filter::DerivTaps& taps = k;
};
template <class F>
HWY_INLINE void WithTaps(const filter::DerivTaps* t, const F& f) {
  if (t == &filter::kSobel3) return f(Taps<filter::kSobel3>());
  if (t == &filter::kSobel5) return f(Taps<filter::kSobel5>());
  if (t == &filter::kSobel7) return f(Taps<filter::kSobel7>());
  if (t == &filter::kCentral) return f(Taps<filter::kCentral>());
  return f(Taps<filter::kScharr>());
}

// Stores of a chunk of derivatives.
template <class A>
HWY_INLINE void StoreS16(const A* g, size_t L, int16_t* out) {
  if constexpr (sizeof(A) == 2) {
    std::memcpy(out, g, L * sizeof(int16_t));
  } else {
    ForLanesOf<A>(L, [&](auto d, size_t i) {
      hn::StoreU(hn::DemoteTo(hn::Rebind<int16_t, decltype(d)>(), hn::LoadU(d, g + i)), hn::Rebind<int16_t, decltype(d)>(), out + i);
    });
  }
}
HWY_INLINE void StoreS8Shift3(const int16_t* g, size_t L, int8_t* out) {
  ForLanesOf<int16_t>(L, [&](auto d, size_t i) {
    const hn::Rebind<int8_t, decltype(d)> d8;
    hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<3>(hn::LoadU(d, g + i))), d8, out + i);
  });
}
HWY_INLINE void StoreF32(const int16_t* g, size_t L, float* out) {
  ForLanesOf<float>(L, [&](auto df, size_t i) {
    const hn::Rebind<int32_t, decltype(df)> di;
    hn::StoreU(hn::ConvertTo(df, LoadWide(di, g + i)), df, out + i);
  });
}
HWY_INLINE void StorePairsS16(const int16_t* gx, const int16_t* gy, size_t L, int16_t* out) {
  const hn::ScalableTag<int16_t> d;
  const size_t N = hn::Lanes(d);
  size_t i = 0;
  for (; i + N <= L; i += N) hn::StoreInterleaved2(hn::LoadU(d, gx + i), hn::LoadU(d, gy + i), d, out + 2 * i);
  for (; i < L; ++i) out[2 * i] = gx[i], out[2 * i + 1] = gy[i];
}
HWY_INLINE void StorePairsF32(const int16_t* gx, const int16_t* gy, size_t L, float* out) {
  const hn::ScalableTag<float> df;
  const hn::Rebind<int32_t, decltype(df)> di;
  const size_t N = hn::Lanes(df);
  size_t i = 0;
  for (; i + N <= L; i += N)
    hn::StoreInterleaved2(hn::ConvertTo(df, LoadWide(di, gx + i)), hn::ConvertTo(df, LoadWide(di, gy + i)), df, out + 2 * i);
  for (; i < L; ++i) out[2 * i] = gx[i], out[2 * i + 1] = gy[i];
}
