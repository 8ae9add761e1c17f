// The picture in a freeglut window, drawn for every display request, which
// every pointer motion makes.
#include "picture.h"

#include <GL/freeglut.h>

namespace
{

void display()
{
    draw_picture();
    glutSwapBuffers();
}

void motion(int /*x*/, int /*y*/)
{
    glutPostRedisplay();
}

} // namespace

int main(int argc, char** argv)
{
    int width = 0;
    int height = 0;
    window_size(argc, argv, width, height);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(width, height);
    // Without a window manager, freeglut's default place, (-1, -1), would
    // leave a row and a column of the window off the screen.
    glutInitWindowPosition(0, 0);
    glutCreateWindow("square peer: freeglut");
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutDisplayFunc(display);
    glutMotionFunc(motion);
    glutPassiveMotionFunc(motion);
    glutMainLoop();
    return 0;
}
