// The image-geometry module (libquneimp.so): its C interface is the imp_* family of quneimp.map.
