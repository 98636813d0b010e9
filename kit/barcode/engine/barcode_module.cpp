// The barcode engine and its plug-ins; their functions arrive with their subsystems.
