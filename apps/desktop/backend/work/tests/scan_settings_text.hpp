#pragma once
// The job request of an A4 platen scan in RGB24 at 300 dpi, line by line as eSCL wants it.

#include <string>

namespace velkora::test_support {

inline const std::string kPlatenRgb300Settings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
    "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\">\n"
    "<pwg:Version>2.63</pwg:Version>\n"
    "<scan:Intent>Document</scan:Intent>\n"
    "<pwg:ScanRegions><pwg:ScanRegion><pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches"
    "</pwg:ContentRegionUnits><pwg:XOffset>0</pwg:XOffset><pwg:YOffset>0</pwg:YOffset><pwg:Width>2480"
    "</pwg:Width><pwg:Height>3508</pwg:Height></pwg:ScanRegion></pwg:ScanRegions>\n"
    "<pwg:InputSource>Platen</pwg:InputSource>\n"
    "<scan:ColorMode>RGB24</scan:ColorMode>\n"
    "<scan:XResolution>300</scan:XResolution>\n"
    "<scan:YResolution>300</scan:YResolution>\n"
    "<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>\n"
    "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt>\n"
    "</scan:ScanSettings>";

}  // namespace velkora::test_support
