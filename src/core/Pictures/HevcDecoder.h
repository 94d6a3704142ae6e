#pragma once
// The HEVC decoder HEIF pictures are decoded with: libde265 driven on the calling thread.
//
// libheif's own libde265 decoder starts worker threads for every image it decodes, which a
// reader locked into its sandbox may not do (it may not create threads at all). This one is
// registered with libheif in its place: the coded image is decoded where it is asked for, one
// picture at a time, as every other picture is. The picture size its sequence parameter set
// declares is bounded by kMaxDecodedPixels before libde265 allocates the picture (the size the
// file's boxes declare was bounded before; the coded image may say otherwise).

namespace qv {

// Registers the decoder with libheif (once for the process; later calls do nothing). After it,
// every HEVC image libheif decodes goes through it, and an image of any other coding (AV1,
// JPEG) fails with the reason instead of going to a decoder that may start threads.
void UseHevcDecoderOnThisThread();

} // namespace qv
