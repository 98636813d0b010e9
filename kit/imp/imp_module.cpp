// The image-geometry module; its functions arrive with their subsystems.
