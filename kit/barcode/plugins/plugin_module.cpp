// The barcode plug-ins; their functions arrive with their subsystem.
