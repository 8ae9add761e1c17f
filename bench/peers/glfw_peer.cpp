// The picture in a GLFW window, drawn each time its wait for events returns.
#include "picture.h"

#include <GLFW/glfw3.h>

int main(int argc, char** argv)
{
    int width = 0;
    int height = 0;
    window_size(argc, argv, width, height);
    if (!glfwInit()) {
        return 1;
    }
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, "square peer: GLFW", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    while (!glfwWindowShouldClose(window)) {
        draw_picture();
        glfwSwapBuffers(window);
        glfwWaitEvents();
    }
    glfwTerminate();
    return 0;
}
