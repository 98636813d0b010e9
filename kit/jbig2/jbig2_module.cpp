// The JBIG2 encoder; its functions arrive with their subsystem.
