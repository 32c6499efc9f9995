# Product facts, shared by the plug-in, the tools and the tests.
set(FERROVOX_PRODUCT_NAME "Ferrovox")
set(FERROVOX_COMPANY_NAME "Quillmore")
set(FERROVOX_COMPANY_WEBSITE "https://www.quillmore.com")
set(FERROVOX_COMPANY_EMAIL "support@quillmore.com")
set(FERROVOX_VERSION "3.0.0")
set(FERROVOX_BUILD_NUMBER 336)
set(FERROVOX_LV2_URI "https://www.quillmore.com/plugins/ferrovox")
# The licence the LV2 data names (doap:license), as SPDX's URI for it.
set(FERROVOX_LICENSE_URI "http://spdx.org/licenses/GPL-3.0-or-later")
