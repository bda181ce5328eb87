// The content decoders (form packages and string packages) over arbitrary
// bytes; the first byte picks the decoder. What a decoder accepts must
// survive a round through the encoder: the model re-encodes to a package
// that decodes to the same model and encodes to the same bytes again, so
// no decoded field is lost or invented. A refusal gives a reason and an
// offset inside the package.
#include <cstdint>

#include "content/compiler/FormDecoder.h"
#include "content/compiler/FormEncoder.h"
#include "content/compiler/StringDecoder.h"
#include "content/compiler/StringEncoder.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using setupcc::ByteView;
using setupcc::Bytes;

void FuzzFormPackage(ByteView Package) {
  setupcc::FormDecodeResult Decoded = setupcc::DecodeFormPackage(Package);
  if (!Decoded.formSet) {
    FUZZ_CHECK(!Decoded.error.empty(), "a refused form package without a reason");
    FUZZ_CHECK(Decoded.errorOffset <= Package.size(), Decoded.error);
    return;
  }
  const Bytes Encoded = setupcc::EncodeFormPackage(*Decoded.formSet);
  setupcc::FormDecodeResult Again = setupcc::DecodeFormPackage(Encoded);
  FUZZ_CHECK(Again.formSet.has_value(), "the re-encoded form package is refused: " + Again.error);
  FUZZ_CHECK(*Again.formSet == *Decoded.formSet, "the re-encoded form package decodes to another form set");
  FUZZ_CHECK(setupcc::EncodeFormPackage(*Again.formSet) == Encoded, "encoding is not stable");
}

void FuzzStringPackage(ByteView Package) {
  setupcc::StringDecodeResult Decoded = setupcc::DecodeStringPackage(Package);
  if (!Decoded.decoded) {
    FUZZ_CHECK(!Decoded.error.empty(), "a refused string package without a reason");
    FUZZ_CHECK(Decoded.errorOffset <= Package.size(), Decoded.error);
    return;
  }
  const Bytes Encoded = setupcc::EncodeStringPackage(Decoded.decoded->package);
  setupcc::StringDecodeResult Again = setupcc::DecodeStringPackage(Encoded);
  FUZZ_CHECK(Again.decoded.has_value(), "the re-encoded string package is refused: " + Again.error);
  FUZZ_CHECK(Again.decoded->package == Decoded.decoded->package,
             "the re-encoded string package decodes to other strings");
  FUZZ_CHECK(setupcc::EncodeStringPackage(Again.decoded->package) == Encoded, "encoding is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  ByteView Package(Data + 1, Size - 1);
  if (Data[0] % 2 == 0) {
    FuzzFormPackage(Package);
  } else {
    FuzzStringPackage(Package);
  }
  return 0;
}
