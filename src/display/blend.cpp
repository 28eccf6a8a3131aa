/*
 * Blends each converted frame with the one before it, in place. FrameBlender::process decides
 * whether the stored previous frame can be used: a change of mode or of pixel count resets it, and
 * the first frame afterwards is only copied in. Mix and Ghost each do four pixels per step with
 * SSE2 when the compiler targets it, then finish the remainder with the scalar helpers, which use
 * the same per-byte formulas.
 */
#include "display/blend.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvenmor::display {
namespace {

// Per-byte average rounded up.
inline uint32_t mix(uint32_t cur, uint32_t prev) {
  // For each byte, a+b rounded up equals (a|b) minus (a^b)>>1; the mask drops the bit that each
  // byte's shift pulls in from the byte above. Example with bytes 3 and 6: 3|6 = 7, 3^6 = 5, 5>>1
  // = 2, and 7-2 = 5, which is 4.5 rounded up.
  return (cur | prev) - (((cur ^ prev) >> 1) & 0x7F7F7F7Fu);
}

// Alpha is forced to 255 and each colour byte gets 5/8 current plus 3/8 previous, with +4 rounding
// to nearest. Example: c=200, p=40 gives (1000+120+4)>>3 = 140.
inline uint32_t ghost(uint32_t cur, uint32_t prev) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (cur >> shift) & 0xFF, p = (prev >> shift) & 0xFF;
    out |= ((5 * c + 3 * p + 4) >> 3) << shift;
  }
  return out;
}

// The current frame is shown as the average with the last one; the last one
// becomes the unblended current frame.
void blend_mix(uint32_t* px, uint32_t* prev, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Unaligned loads and stores, so neither buffer needs any particular alignment.
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    // prev takes the unblended frame, so Mix always averages two real frames instead of
    // compounding earlier averages.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prev + i), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_avg_epu8(c, p));  // (a + b + 1) >> 1
  }
#endif
  for (; i < n; ++i) {
    const uint32_t c = px[i];
    px[i] = mix(c, prev[i]);
    prev[i] = c;
  }
}

// 5/8 of this frame and 3/8 of the last shown one; the shown result is kept,
// so moving objects leave a fading trail.
void blend_ghost(uint32_t* px, uint32_t* prev, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i five = _mm_set1_epi16(5), three = _mm_set1_epi16(3), four = _mm_set1_epi16(4);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Works on 16-bit lanes after widening each byte with zeros. The largest sum, 5*255+3*255+4 =
  // 2044, fits, and the shift brings it back to 0..255.
  const auto half = [&](__m128i c, __m128i p) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, five), _mm_mullo_epi16(p, three)), four);
    return _mm_srli_epi16(sum, 3);
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    const __m128i lo = half(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(p, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(p, zero));
    // The alpha byte was blended along with the colours, so it is overwritten with 255 to match
    // the scalar path.
    const __m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prev + i), out);
  }
#endif
  for (; i < n; ++i) {
    px[i] = ghost(px[i], prev[i]);
    prev[i] = px[i];
  }
}

}  // namespace

void FrameBlender::process(uint32_t* pixels, int count, Blend blend) {
  // A negative count is treated as an empty frame.
  const size_t n = static_cast<size_t>(std::max(count, 0));
  // Switching to Off returns before touching the buffer, so the frame passes through unchanged.
  if (blend != mode) {
    mode = blend;
    valid = false;
    if (blend == Blend::Off) return;
    if (previous.size() != n) previous.assign(n, 0);
  } else if (previous.size() != n) {
    // The frame width changed (widescreen on or off).
    valid = false;
    if (blend == Blend::Off) return;
    previous.assign(n, 0);
  } else if (blend == Blend::Off) {
    return;
  }
  // After any reset the frame is only remembered, because blending it with the zeroed buffer would
  // darken it.
  if (!valid) {
    std::copy(pixels, pixels + n, previous.begin());
    valid = true;
    return;
  }
  if (blend == Blend::Mix) {
    blend_mix(pixels, previous.data(), n);
  } else if (blend == Blend::Ghost) {
    blend_ghost(pixels, previous.data(), n);
  }
}

}  // namespace talvenmor::display
