#pragma once
// (routines are declared here as they are built)
