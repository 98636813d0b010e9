// Copies the in-memory settings document into GlobalVar's settings fields.
#pragma once

// A plain copy in the document's order: a missing key leaves its field empty, nothing is
// checked, repaired or written. Also sets nConnectionType from App/StartConnectionType/Current.
void getSettingsPlist_ToGlobalVar();
